; Test firmware for the Virus machine that acknowledges its boot only once
; its audio runs: the listening test firmware (see virus_fw_listen.asm), but
; its ESAI receivers and transmitter go on first, and the boot
; acknowledgement is sent after 64 received slots (32 frames). Until then the host
; port's receive interrupt stays off. A machine that does not feed the DSP
; input frames while it waits for the acknowledgement never gets it.
; X memory as in virus_fw_listen.asm, and $14 the received slots.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxcount
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$14
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	#>$400000,y1
	move	y1,x:$228		; level one half
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
frames	jclr	#6,x:$14,frames		; 64 slots received
	move	#>$F40000,y1
ack1	jclr	#1,x:$ffc3,ack1
	movep	y1,x:$ffc7
	move	#>$7F0000,y1
ack2	jclr	#1,x:$ffc3,ack2
	movep	y1,x:$ffc7
	move	#>$01,y1
	movep	y1,x:$ffc2		; host receive interrupt
loop	wait			; idle until the next interrupt
	jmp	loop

; One received slot: counted, and receiver 0's word kept for the transmit
; interrupt; one sent slot as in the listening firmware.
rxcount	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	a1,x:$13
	move	x:$14,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$14
	rti

	include	"virus_fw_listen_slot.inc"
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

	include	"virus_fw_host.inc"
