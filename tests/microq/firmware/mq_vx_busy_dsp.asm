; Busy test firmware of the microQ's three DSPs with the voice expansion,
; booted by the 68k test firmware (built with VX) over each host port; all
; three run this program. The ESAI and the host side are those of
; mq_vx_dsp.asm (frames of two slots, receivers 0-3 and transmitters 0-5,
; an interrupt each slot; the host commands $72, $74, $82 with its batch and
; $92, HF0 answered with HF2), so that the board starts its chain alike;
; the services keep the registers the voices use.
; Each received slot is kept (slot 0 at x:$20-$23, slot 1 at x:$24-$27) and
; each transmitted slot sends the slot of the same number as last received,
; word 0 plus this DSP's voice sample (so the chain B -> C -> A sums the
; three DSPs' voices), word 1 plus $100 (slot 0) or $200 (slot 1), word 2
; the received word 3 plus 1, word 3 the received word 2 plus $10000.
; Once every sample (SLOTS slots received or sent, whichever comes first:
; the board serves B's transmitter, C's two sides and A's receiver 32 times
; a sample, the other sides twice) the main loop runs the voices of the busy firmware
; (those of support/firmware/busy_voices.inc, the saw stepped by the last
; host word): VOICESA of them where the received slots fill the sample,
; VOICESB where the sent ones do and VOICESC where both sides count every
; slot, so that each DSP of the chain is kept 80-90 % busy; the rest of the
; sample it waits.
; X memory: $10 increment, $11 phase, $13 the voice sample, $20-$27 the
; slots, $29 the batch count, $2A/$2B slots received/sent this sample, $2C
; the voices to run, $2D bit 0 "a sample is due", $30-$33 registers the
; services keep, $300 the delay line, $380-$3FF the noise words. Y memory: $12
; the batch flag, $300 the filter's taps.
TAPS	equ	16
SLOTS	equ	32
VOICESA	equ	151
VOICESB	equ	114
VOICESC	equ	19
VOICES	equ	VOICESA
NOISE	equ	128

	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxint
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	hostrx
	org	p:$72
	jsr	hcmd
	org	p:$74
	jsr	hcmd74
	org	p:$82
	nop
	dc	$7E1200			; move n6,y:<$12 (n6 is 0): the batch begins
	org	p:$92
	jsr	hcmd92

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	#$20,r1
	rep	#8
	move	b,x:(r1)+
	move	b,n6
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$2A
	move	b1,x:$2B
	move	b1,x:$2D
	move	#>VOICESA,y0
	move	y0,x:$2C
	move	#>1,y0
	move	y0,y:$12		; no batch
	move	#>64,y0
	move	y0,x:$29
; the voices' set-up as in support/firmware/busy_setup.inc, the taps for
; VOICES voices, but NOISE noise words (a modulo buffer may not pass the
; 128-word bound at x:$380), which the voices share round
	move	#>$300,r0
	movec	#TAPS-1,m0
	move	#>$300,r4
	movec	#TAPS-1,m4
	move	#>$380,r6
	movec	#NOISE-1,m6
	move	#>$800000/TAPS/VOICES,y0
	do	#TAPS,init1
	move	b1,x:(r0)+
	move	y0,y:(r4)+
init1
	move	#>1,x0
	do	#NOISE,init2
	add	x0,b
	move	b1,x:(r6)+
init2
	move	#>$E10000,x1		; the noise words' feedback
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$40000F,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0-RE3, receive interrupt)
	move	#>$40003F,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0-TE5, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jclr	#0,x:$2D,loop		; no sample due yet
	bclr	#0,x:$2D
	clr	a
	move	x:$10,b
	tst	b
	jeq	osc
	move	x:$11,a
	move	b1,x0
	add	x0,a
	move	a1,x:$11
osc	move	a1,x:(r0)+		; the newest sample; r0 at the oldest
	clr	a
	do	x:$2C,vend
	move	x:(r0)+,x0	y:(r4)+,y0
	rep	#TAPS-1
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	x0,y0,a	x:(r6),b
	asl	b
	dc	$20286B			; ifcs eor x1,b
	move	b1,x:(r6)+
vend
	move	a,x0
	move	#>$200000,y0		; a quarter of full scale
	mpy	x0,y0,a
	move	a,x:$13
	jmp	loop

; a sample is due: y0 voices, or VOICESC when the other side counted along
sample	move	#>SLOTS/2,y1
	cmp	y1,b
	jlt	sampab
	move	#>VOICESC,y0
sampab	move	y0,x:$2C
	clr	b
	move	b1,x:$2A
	move	b1,x:$2B
	bset	#0,x:$2D
	rts

; a slot received: RFS tells slot 0
rxint
	move	b2,x:$30		; the voices' b and y0 survive the service
	move	b1,x:$31
	move	b0,x:$32
	move	y0,x:$33
	dc	$0447D3			; movep x:<<$ffffb3,y1 (SAISR)
	move	#>$40,b
	and	y1,b
	move	#$24,r1
	jeq	rxkeep
	move	#$20,r1
rxkeep	dc	$044FC8			; movep x:<<$ffffa8,b (RX0)
	move	b,x:(r1)+
	dc	$044FC9			; movep x:<<$ffffa9,b (RX1)
	move	b,x:(r1)+
	dc	$044FCA			; movep x:<<$ffffaa,b (RX2)
	move	b,x:(r1)+
	dc	$044FCB			; movep x:<<$ffffab,b (RX3)
	move	b,x:(r1)+
	move	x:$2A,b		; one more slot of the sample
	move	#>1,y1
	add	y1,b
	move	b1,x:$2A
	move	#>SLOTS,y1
	cmp	y1,b
	jlt	rxdone
	move	x:$2B,b		; the other side's count tells the voices
	move	#>VOICESA,y0
	jsr	sample
rxdone
	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	move	x:$33,y0
	rti

; a slot sent: the next one is slot 1 when TFS is set
txint
	move	b2,x:$30		; the voices' b and y0 survive the service
	move	b1,x:$31
	move	b0,x:$32
	move	y0,x:$33
	jclr	#3,x:$ffc3,nohf		; HSR: HF0
	bset	#3,x:$ffffc2		; HCR: HF2
nohf	jset	#0,y:$12,batchok	; a batch: done 64 slots later
	move	x:$29,b
	move	#>1,y1
	sub	y1,b
	move	b,x:$29
	jgt	batchok
	bset	#0,y:$12
	move	#>$7E1201,b
	movem	b,p:$83
	move	#>$800,b
	move	b,x:$29
batchok	dc	$0446D3			; movep x:<<$ffffb3,y0 (SAISR)
	move	#>$2000,b
	and	y0,b
	move	#$20,r2
	move	#>$000100,y1
	jeq	txput
	move	#$24,r2
	move	#>$000200,y1
txput	move	x:(r2)+,b
	move	x:$13,y0
	add	y0,b
	dc	$04CFC0			; movep b,x:<<$ffffa0 (TX0)
	move	x:(r2)+,b
	add	y1,b
	dc	$04CFC1			; movep b,x:<<$ffffa1 (TX1)
	move	x:(r2)+,b
	move	#>$010000,y1
	add	y1,b
	dc	$04CFC3			; movep b,x:<<$ffffa3 (TX3)
	move	x:(r2)+,b
	move	#>$000001,y1
	add	y1,b
	dc	$04CFC2			; movep b,x:<<$ffffa2 (TX2)
	move	#>$7FFFFF,b
	dc	$04CFC4			; movep b,x:<<$ffffa4 (TX4)
	dc	$04CFC5			; movep b,x:<<$ffffa5 (TX5)
	move	x:$2B,b		; one more slot of the sample
	move	#>1,y1
	add	y1,b
	move	b1,x:$2B
	move	#>SLOTS,y1
	cmp	y1,b
	jlt	txdone
	move	x:$2A,b		; the other side's count tells the voices
	move	#>VOICESB,y0
	jsr	sample
txdone
	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	move	x:$33,y0
	rti

; the host's word: the saw's increment once the batch is done, and written back
hostrx	movep	x:$ffc6,y1
	jclr	#0,y:$12,hdead
	move	y1,x:$10
	jmp	wtx
hdead	move	#>$DEAD00,y1
wtx	jclr	#1,x:$ffc3,wtx
	movep	y1,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,y1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	y1,x:$ffc7
	rti

hcmd74	move	#>$654300,y1
wtx4	jclr	#1,x:$ffc3,wtx4
	movep	y1,x:$ffc7
	rti

hcmd92	move	#>$BADBAD,y1
wtx3	jclr	#1,x:$ffc3,wtx3
	movep	y1,x:$ffc7
	rti
