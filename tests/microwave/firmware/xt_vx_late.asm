; Late-listening voice-expansion test firmware of the Microwave II/XT's three
; DSP56303, booted by the 68k test firmware over each host port; all three
; run this program. ESSI 1 (two slots a frame, receiver and transmitter 0)
; carries the ring from DSP to DSP: each slot a DSP sends on the word it
; last received, or, once its ESSI 0 receiver has heard a word other than
; zero, that word instead. ESSI 0 (two slots a frame) starts with its
; transmitter alone, which sends the word last received on ESSI 1 (the main
; DSP's is the board's audio) and counts the frames; once the count reaches
; the frame a test wrote to x:$15 the main program turns ESSI 0's receiver
; and its interrupt on as well. Every received host word is written back;
; host command $72 answers $C0FFEE.
; X memory: $13 the last word received on ESSI 0, $14 the ESSI 0 frames
; sent, $15 the frame the receiver comes on at (never until written), $20
; the last word received on ESSI 1.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rx0int
	org	p:$36
	jsr	tx0int
	org	p:$40
	jsr	rx1int
	org	p:$46
	jsr	tx1int
	org	p:$60
	jsr	hostrx
	org	p:$72
	jsr	hcmd

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$13
	move	b1,x:$14
	move	b1,x:$20
	move	#>$7FFFFF,y0
	move	y0,x:$15
	move	#>$001000,y0
	dc	$04C6C5			; movep y0,x:<<$ffffa5 (ESSI1 CRA: two slots a frame)
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	#>$0F0000,y0
	dc	$04C6C6			; movep y0,x:<<$ffffa6 (ESSI1 CRB: TE0, RE, both interrupts)
	move	#>$050000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0 and its interrupt only)
	andi	#$fc,mr
loop	ori	#$03,mr			; the transmit interrupt changes a and x0: none
	move	x:$14,a			; between the loads and the compare
	move	x:$15,x0
	cmp	x0,a
	andi	#$fc,mr			; leaves the condition codes
	jlt	loop
	move	#>$0F0000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (now RE and its interrupt as well)
idle	wait
	jmp	idle

rx0int	dc	$044ED8			; movep x:<<$ffffb8,a (ESSI0 RX)
	move	a1,x:$13
	rti

rx1int	dc	$044EC8			; movep x:<<$ffffa8,a (ESSI1 RX)
	move	a1,x:$20
	rti

tx1int	move	x:$13,b
	tst	b
	jne	tx1out
	move	x:$20,b
tx1out	dc	$04CFCC			; movep b,x:<<$ffffac (ESSI1 TX0)
	rti

tx0int	move	x:$14,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$14
	move	x:$20,x0
	dc	$04C4DC			; movep x0,x:<<$ffffbc (ESSI0 TX0)
	rti

hostrx	movep	x:$ffc6,x1
wtx	jclr	#1,x:$ffc3,wtx
	movep	x1,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,x1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	x1,x:$ffc7
	rti
